import { titledPage } from '@/components/TitledPage';

export default titledPage('帮助中心');
